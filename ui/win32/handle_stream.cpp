/*
 * With no put area set, each character arrives through overflow and waits in m_line for a newline
 * or flush.
 */
#include "handle_stream.h"

#include "handle_text.h"

namespace brindel::win32 {

HandleStreamBuf::int_type HandleStreamBuf::overflow(int_type c) {
  if (traits_type::eq_int_type(c, traits_type::eof())) return sync() == 0 ? traits_type::not_eof(c) : c;
  m_line += traits_type::to_char_type(c);
  if (m_line.back() == '\n' && sync() != 0) return traits_type::eof();
  return c;
}

int HandleStreamBuf::sync() {
  if (m_line.empty()) return 0;
  const bool written = WriteToHandle(m_handle, WithCrLf(m_line));
  // Dropped even when the write failed, so it is not retried.
  m_line.clear();
  return written ? 0 : -1;
}

}  // namespace brindel::win32
