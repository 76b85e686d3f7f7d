# The bitmaps' resource IDs; each is the file bitmaps/bmp<ID>.bmp. Both
# windows compile in this list (Qt resources here, Win32 ones in ui/win32).
set(BRINDEL_BITMAP_IDS
  130 # don't-walk symbol
  131 # walk symbol
  142 # dark pedestrian panel
  143 # background: signal head, all lamps unlit
  146 # green lamp lit
  147 # red lamp lit
  148 # amber lamp lit
  149 # dark lamp panel
  151 # banner
)
