// User information in a URL ("https://user:token@host/..."), as company repositories hand it
// out: the credentials go to the server that asks for them, and never into a message.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vm {

struct UrlCredentials {
    std::string user;      // percent-decoded
    std::string password;  // percent-decoded; empty when the URL names none
};

struct SplitUrl {
    std::string url;  // without the user information
    std::optional<UrlCredentials> credentials;
};

// "https://u:p%40ss@host/x" -> "https://host/x" with user "u" and password "p@ss". A URL
// without user information comes back as it is.
SplitUrl split_user_info(std::string_view url);

// The URL as a message may show it: the password replaced by "****"
// ("https://u:****@host/x"), or, when there is no password, the user information as a whole
// ("https://****@host/x"): a token alone in its place is a secret too. Text without user
// information comes back as it is.
std::string redacted_url(std::string_view url);

}  // namespace vm
