// Sets environment variables for the object's lifetime and then restores them.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

using Environment = std::vector<std::pair<std::string, std::string>>;

class ScopedEnvironment {
public:
    explicit ScopedEnvironment(const Environment& settings)
    {
        for (const auto& [name, value] : settings) {
            const char* old = std::getenv(name.c_str());
            // Records whether the name was set at all, not just its value, so a variable that was
            // absent before is removed again rather than left empty.
            saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
            setenv(name.c_str(), value.c_str(), 1);
        }
    }
    ~ScopedEnvironment()
    {
        // Restores in reverse order, so a name listed twice ends with the value it had before the
        // first setting, not the one saved between the two.
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->second)
                setenv(it->first.c_str(), it->second->c_str(), 1);
            else
                unsetenv(it->first.c_str());
        }
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};
