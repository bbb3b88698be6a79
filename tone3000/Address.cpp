/*
 * Parses address text with libcurl's URL API into an Address that holds curl's normalised text,
 * the scheme and host in lower case, the port, and whether user information is present. It then
 * answers whether the address is loopback, may be fetched, or shares another's origin. Every
 * string from curl is freed through a unique_ptr deleter and converted with
 * textFromUntrustedBytes. Plain http may be fetched only from loopback hosts, while https may be
 * fetched from any host.
 */
#include "tone3000/Address.h"

#include "services/UntrustedText.h"

#include <curl/curl.h>

#include <cstring>
#include <memory>

namespace t3k
{
namespace
{
struct UrlHandleDeleter
{
    void operator() (CURLU* handle) const noexcept { curl_url_cleanup (handle); }
};

struct CurlTextDeleter
{
    void operator() (char* text) const noexcept { curl_free (text); }
};

// Returns nullopt when curl fails or the part is absent; flags are passed through, as
// CURLU_DEFAULT_PORT is for the port.
std::optional<juce::String> part (CURLU* handle, CURLUPart which, unsigned int flags = 0)
{
    char* raw = nullptr;

    if (curl_url_get (handle, which, &raw, flags) != CURLUE_OK || raw == nullptr)
        return std::nullopt;

    // A part may be taken from a redirect's address, as the server sent it.
    std::unique_ptr<char, CurlTextDeleter> owned (raw);
    return textFromUntrustedBytes (raw, std::strlen (raw));
}

bool isLoopbackIPv4 (const juce::String& host)
{
    juce::StringArray octets;
    octets.addTokens (host, ".", {});

    if (octets.size() != 4 || octets[0] != "127")
        return false;

    for (auto& octet : octets)
        if (octet.isEmpty() || octet.length() > 3 || ! octet.containsOnly ("0123456789") || octet.getIntValue() > 255)
            return false;

    return true;
}
} // namespace

std::optional<Address> Address::parse (const juce::String& text)
{
    // curl_url can return null, and that case is checked below.
    std::unique_ptr<CURLU, UrlHandleDeleter> handle (curl_url());

    if (handle == nullptr || curl_url_set (handle.get(), CURLUPART_URL, text.toRawUTF8(), 0) != CURLUE_OK)
        return std::nullopt;

    auto whole = part (handle.get(), CURLUPART_URL);
    auto scheme = part (handle.get(), CURLUPART_SCHEME);
    auto host = part (handle.get(), CURLUPART_HOST);
    auto port = part (handle.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT);

    if (! whole || ! scheme || ! host)
        return std::nullopt;

    Address address;
    address.text = *whole;
    address.scheme = scheme->toLowerCase();
    address.host = host->toLowerCase();
    // A port that could not be read is stored as 0.
    address.port = port ? port->getIntValue() : 0;
    // Any user, password or login-options part marks the address as holding user information.
    address.hasUserInfo = part (handle.get(), CURLUPART_USER).has_value()
                          || part (handle.get(), CURLUPART_PASSWORD).has_value()
                          || part (handle.get(), CURLUPART_OPTIONS).has_value();
    return address;
}

bool Address::isLoopback() const
{
    // curl gives IPv6 hosts in brackets, so IPv6 loopback is matched in that form.
    return host == "[::1]" || isLoopbackIPv4 (host);
}

bool Address::mayBeFetched() const
{
    return scheme == "https" || (scheme == "http" && isLoopback());
}

bool Address::sameOrigin (const Address& other) const
{
    // The ports compared here already have the defaults filled in.
    return scheme == other.scheme && host == other.host && port == other.port;
}
} // namespace t3k
