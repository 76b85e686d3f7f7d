// Streams of polls written the short way: "A5 E10 F3" is five polls that read
// 'A', ten that read 'E', three that read 'F', one every 100 ms from 100 ms
// (RUN at 0). '.' is a poll that read nothing, '?' one that read 0x5A (no
// state code), "@20" sets the speed value for the polls after it.
#pragma once

#include <cstdint>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "profiles.h"

namespace brindel::checker::test {

struct ScriptedPoll {
  Millis timeMs;
  std::optional<std::uint8_t> byte;
  std::optional<int> speed;
};

inline std::vector<ScriptedPoll> PollScript(const std::string& script) {
  std::vector<ScriptedPoll> polls;
  std::istringstream words(script);
  std::string word;
  std::optional<int> speed;
  Millis time = 0;
  while (words >> word) {
    if (word[0] == '@') {
      speed = std::stoi(word.substr(1));
      continue;
    }
    const int count = word.size() > 1 ? std::stoi(word.substr(1)) : 1;
    std::optional<std::uint8_t> byte;
    if (word[0] == '?') byte = 0x5A;
    else if (word[0] != '.') byte = static_cast<std::uint8_t>(word[0]);
    for (int i = 0; i < count; ++i) polls.push_back({time += 100, byte, speed});
  }
  return polls;
}

}  // namespace brindel::checker::test
