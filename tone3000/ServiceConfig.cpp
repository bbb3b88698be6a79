/*
 * Keeps the service configuration in one process-wide store behind a mutex and builds service
 * addresses and form bodies from it. serviceConfig hands out a copy taken under the lock, so a
 * caller never sees a half-replaced record. ScopedServiceConfig swaps a replacement in and
 * restores the saved record when destroyed, so nested scopes must end in reverse order.
 * isServiceAddress compares parsed origins against the base address in force.
 */
#include "tone3000/ServiceConfig.h"

#include "tone3000/Address.h"

#include <mutex>

namespace t3k
{
namespace
{
struct ConfigStore
{
    std::mutex mutex;
    ServiceConfig current = ServiceConfig::built();
};

ConfigStore& store()
{
    // A function-local static is initialised once, thread-safely, on first use, and it starts with
    // the built values.
    static ConfigStore instance;
    return instance;
}
} // namespace

ServiceConfig ServiceConfig::built()
{
    ServiceConfig config;
    config.baseUrl = KGM_T3K_BASE_URL;
    config.clientId = KGM_T3K_CLIENT_ID;
    return config;
}

ServiceConfig serviceConfig()
{
    auto& s = store();
    const std::lock_guard<std::mutex> lock (s.mutex);
    return s.current;
}

ScopedServiceConfig::ScopedServiceConfig (ServiceConfig replacement)
{
    auto& s = store();
    const std::lock_guard<std::mutex> lock (s.mutex);
    // The saved record may itself be another scope's replacement, which is why scopes unwind in
    // nesting order.
    previous = std::exchange (s.current, std::move (replacement));
}

ScopedServiceConfig::~ScopedServiceConfig()
{
    auto& s = store();
    const std::lock_guard<std::mutex> lock (s.mutex);
    s.current = std::move (previous);
}

juce::URL apiUrl (const juce::String& path)
{
    return juce::URL (serviceConfig().baseUrl + path);
}

juce::String formEncode (const std::vector<std::pair<juce::String, juce::String>>& pairs)
{
    juce::StringArray parts;

    for (auto& [key, value] : pairs)
        parts.add (juce::URL::addEscapeChars (key, true) + "=" + juce::URL::addEscapeChars (value, true));

    return parts.joinIntoString ("&");
}

bool isServiceAddress (const juce::URL& address)
{
    // An address that does not parse is never a service address.
    const auto candidate = Address::parse (address.toString (true));
    return candidate && isServiceAddress (*candidate);
}

bool isServiceAddress (const Address& address)
{
    // The base address is parsed on each call, so a replaced configuration applies at once, and an
    // unparsable base rejects every address.
    const auto service = Address::parse (serviceConfig().baseUrl);
    return service && ! address.hasUserInfo && address.sameOrigin (*service);
}
} // namespace t3k
