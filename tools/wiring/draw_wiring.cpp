// Draws the board's wiring picture (wiring.png) with the pins the firmware
// really drives: they come from led_pins.h, so the two cannot drift apart.
// Build target firmware_wiring_picture runs it and rewrites firmware/wiring.png.
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPolygonF>
#include <QString>

#include <cstdio>

#include "led_pins.h"

namespace {

struct Led {
  int bit;
  QColor colour;
  const char* label;
};

// Port B pins 0 to 5 are D8 to D13 on the Uno and on the Nano.
static_assert(LED_PORT_LETTER == 'B', "the picture knows the Arduino names of port B only");
constexpr int kFirstArduinoPinOfPortB = 8;
constexpr double kRailX = 760;  // the ground rail that every cathode joins

const Led kLeds[] = {
    {LED_RED_BIT, QColor("#dd2222"), "red lamp"},
    {LED_AMBER_BIT, QColor("#f0a000"), "amber lamp"},
    {LED_GREEN_BIT, QColor("#22aa22"), "green lamp"},
    {LED_WALK_BIT, QColor("#22aa22"), "walk (green LED)"},
    {LED_DONT_WALK_BIT, QColor("#e55a00"), "don't walk (red or orange LED)"},
};

void DrawBoard(QPainter& p) {
  p.setPen(QPen(QColor("#084c74"), 2));
  p.setBrush(QColor("#0b6aa2"));
  p.drawRoundedRect(QRectF(20, 60, 230, 420), 12, 12);
  p.setPen(Qt::white);
  QFont bold = p.font();
  bold.setBold(true);
  p.setFont(bold);
  p.drawText(QRectF(20, 75, 230, 24), Qt::AlignHCenter, "Arduino");
  p.setFont(QFont(p.font().family(), 11));
  p.drawText(QRectF(20, 98, 230, 24), Qt::AlignHCenter, "Uno or Nano (ATmega328P)");
  p.setPen(QPen(QColor("#555555"), 1));
  p.setBrush(QColor("#b0b0b0"));
  p.drawRect(QRectF(0, 150, 60, 44));
  p.setPen(Qt::black);
  p.drawText(QRectF(0, 150, 60, 44), Qt::AlignCenter, "USB");
  p.setPen(Qt::white);
  p.drawText(QRectF(70, 150, 120, 60), Qt::AlignLeft | Qt::AlignTop, "to the PC\n57600 8N1");
}

void DrawPin(QPainter& p, double y, const QString& name) {
  p.setPen(Qt::NoPen);
  p.setBrush(QColor("#222222"));
  p.drawRect(QRectF(232, y - 7, 14, 14));
  p.setPen(Qt::white);
  p.drawText(QRectF(60, y - 10, 166, 20), Qt::AlignRight | Qt::AlignVCenter, name);
}

void DrawLedLine(QPainter& p, double y, const Led& led) {
  const QPen wire(Qt::black, 2);
  p.setPen(wire);
  p.drawLine(QPointF(246, y), QPointF(340, y));
  // Resistor.
  p.setBrush(QColor("#e8d7a0"));
  p.setPen(QPen(Qt::black, 1));
  p.drawRect(QRectF(340, y - 8, 64, 16));
  p.drawText(QRectF(340, y - 28, 64, 18), Qt::AlignCenter, QString::fromUtf8("220 \u03a9"));
  p.setPen(wire);
  p.drawLine(QPointF(404, y), QPointF(450, y));
  // LED: the triangle points from the anode (long leg) to the cathode bar.
  p.setBrush(led.colour);
  p.setPen(QPen(Qt::black, 1));
  p.drawPolygon(QPolygonF({QPointF(450, y - 12), QPointF(450, y + 12), QPointF(472, y)}));
  p.setPen(wire);
  p.drawLine(QPointF(472, y - 12), QPointF(472, y + 12));
  p.drawLine(QPointF(472, y), QPointF(kRailX, y));
  p.setBrush(Qt::black);
  p.drawEllipse(QPointF(kRailX, y), 3, 3);
  p.setPen(Qt::black);
  p.drawText(QRectF(484, y - 24, 300, 20), Qt::AlignLeft | Qt::AlignVCenter, led.label);
}

}  // namespace

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  const QString output = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("wiring.png");
  QImage image(800, 540, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setFont(QFont("DejaVu Sans", 12));

  QFont title = p.font();
  title.setPointSize(15);
  title.setBold(true);
  p.setFont(title);
  p.setPen(Qt::black);
  p.drawText(QPointF(20, 38), "Brindel board: five LEDs on an Arduino Uno or Nano");
  p.setFont(QFont("DejaVu Sans", 12));

  DrawBoard(p);
  constexpr double kTop = 240;
  constexpr double kStep = 40;
  int row = 0;
  for (const Led& led : kLeds) {
    const double y = kTop + kStep * row++;
    DrawPin(p, y, QString("D%1 (PB%2)").arg(kFirstArduinoPinOfPortB + led.bit).arg(led.bit));
    DrawLedLine(p, y, led);
  }
  const double ground = kTop + kStep * row + 10;
  DrawPin(p, ground, "GND");
  p.setPen(QPen(Qt::black, 2));
  p.drawLine(QPointF(kRailX, kTop), QPointF(kRailX, ground));
  p.drawLine(QPointF(246, ground), QPointF(kRailX, ground));
  p.setPen(Qt::black);
  p.drawText(QRectF(260, ground + 6, 500, 20), Qt::AlignLeft, "short legs (cathodes) of all five LEDs to GND");
  p.setFont(QFont("DejaVu Sans", 10));
  p.drawText(QPointF(20, 525), "A pin driven high lights its LED. Drawn by firmware/draw_wiring.cpp from firmware/led_pins.h.");
  p.end();
  if (!image.save(output, "PNG")) {
    std::fprintf(stderr, "draw_wiring: cannot write %s\n", qPrintable(output));
    return 1;
  }
  return 0;
}
