#pragma once

// The tests' credential store: a map of login names to passwords, which a
// test reads to see what was stored.

#include "Online/KestrelProfile.h"

#include <map>
#include <string>

namespace kvtest {

class MemoryCredentialStore : public KestrelCredentialStore {
public:
    bool Store(const std::string& name, const std::string& password) override {
        entries[name] = password;
        return true;
    }
    std::string Fetch(const std::string& name) override {
        const auto found = entries.find(name);
        return found == entries.end() ? std::string() : found->second;
    }
    void Forget(const std::string& name) override { entries.erase(name); }
    std::map<std::string, std::string> entries;
};

} // namespace kvtest
