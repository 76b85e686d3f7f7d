#include "event_log.h"

#include <cctype>
#include <cinttypes>

#include "led_pins.h"

namespace brindel::chipsim {

std::string LedNames(std::uint8_t ledBits) {
  struct Led {
    int bit;
    const char* name;
  };
  static constexpr Led kLeds[] = {
      {LED_RED_BIT, "red"}, {LED_AMBER_BIT, "amber"}, {LED_GREEN_BIT, "green"},
      {LED_WALK_BIT, "walk"}, {LED_DONT_WALK_BIT, "dont-walk"},
  };
  std::string names;
  for (const Led& led : kLeds) {
    if ((ledBits & (1u << led.bit)) == 0) continue;
    if (!names.empty()) names += ' ';
    names += led.name;
  }
  return names.empty() ? "none" : names;
}

bool EventLog::Open(const std::string& path) {
  file_.reset(std::fopen(path.c_str(), "w"));
  if (!file_) return false;
  std::setvbuf(file_.get(), nullptr, _IOLBF, 0);
  return true;
}

void EventLog::Leds(std::uint64_t micros, std::uint8_t ledBits) {
  if (listener_ != nullptr) listener_->LedsChanged(ledBits);
  if (file_) std::fprintf(file_.get(), "%" PRIu64 " leds %s\n", micros, LedNames(ledBits).c_str());
}

void EventLog::Received(std::uint64_t micros, std::uint8_t byte) {
  if (file_) std::fprintf(file_.get(), "%" PRIu64 " rx %u\n", micros, static_cast<unsigned>(byte));
}

void EventLog::Noise(std::uint64_t micros, std::uint8_t byte) {
  if (file_) std::fprintf(file_.get(), "%" PRIu64 " noise %u\n", micros, static_cast<unsigned>(byte));
}

void EventLog::Sent(std::uint64_t micros, std::uint8_t byte) {
  if (listener_ != nullptr) listener_->ByteSent(byte);
  if (!file_) return;
  if (std::isgraph(byte)) {
    std::fprintf(file_.get(), "%" PRIu64 " tx %c\n", micros, static_cast<char>(byte));
  } else {
    std::fprintf(file_.get(), "%" PRIu64 " tx 0x%02X\n", micros, static_cast<unsigned>(byte));
  }
}

void EventLog::Reset(std::uint64_t micros, const char* cause) {
  if (file_) std::fprintf(file_.get(), "%" PRIu64 " reset %s\n", micros, cause);
}

void EventLog::Lost(std::uint64_t micros, std::uint8_t byte) {
  if (file_) std::fprintf(file_.get(), "%" PRIu64 " lost %u\n", micros, static_cast<unsigned>(byte));
}

void EventLog::Overrun(std::uint64_t micros, std::uint8_t byte) {
  if (file_) std::fprintf(file_.get(), "%" PRIu64 " overrun %u\n", micros, static_cast<unsigned>(byte));
}

void EventLog::Host(std::uint64_t micros, std::uint8_t byte, bool framingError) {
  if (file_) {
    std::fprintf(file_.get(), "%" PRIu64 " host %u%s\n", micros, static_cast<unsigned>(byte), framingError ? " fe" : "");
  }
}

void EventLog::AppStarted(std::uint64_t micros) {
  if (file_) std::fprintf(file_.get(), "%" PRIu64 " app\n", micros);
}

void EventLog::Lines(std::uint64_t micros, bool dtr, bool rts) {
  const char* names = dtr && rts ? "dtr rts" : dtr ? "dtr" : rts ? "rts" : "none";
  if (file_) std::fprintf(file_.get(), "%" PRIu64 " lines %s\n", micros, names);
}

}  // namespace brindel::chipsim
