#include "tests/vm/GuestAgent.h"

#include <sstream>

namespace tessmirel::test {

namespace {

constexpr int kAnswerMilliseconds = 60000;

}  // namespace

bool GuestAgent::Connect(std::uint16_t port) { return connection_.Connect(port, 10000); }

std::string GuestAgent::Command(const std::string& line,
                                const std::vector<std::uint8_t>& payload) {
    if (!connection_.Send(line + "\n")) return {};
    if (!payload.empty() && !connection_.Send(payload)) return {};
    std::string answer;
    for (;;) {
        std::vector<std::uint8_t> byte = connection_.Read(1, kAnswerMilliseconds);
        if (byte.empty()) return {};
        if (byte[0] == '\n') return answer;
        answer.push_back(static_cast<char>(byte[0]));
    }
}

std::map<std::string, std::string> GuestAgent::Info() {
    std::map<std::string, std::string> values;
    std::istringstream words(Command("info"));
    std::string word;
    while (words >> word) {
        const std::size_t equals = word.find('=');
        if (equals != std::string::npos) values[word.substr(0, equals)] = word.substr(equals + 1);
    }
    return values;
}

bool GuestAgent::Write(std::size_t offset, const std::vector<std::uint8_t>& bytes) {
    return Command("write " + std::to_string(offset) + " " + std::to_string(bytes.size()), bytes) ==
           "ok " + std::to_string(bytes.size());
}

bool GuestAgent::Pan(std::uint32_t yoffset) {
    return Command("pan " + std::to_string(yoffset)) == "ok";
}

std::vector<std::string> GuestAgent::Events() {
    std::vector<std::string> events;
    std::istringstream words(Command("events"));
    std::string word;
    while (words >> word)
        if (word != "none") events.push_back(word);
    return events;
}

}  // namespace tessmirel::test
