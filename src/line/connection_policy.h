#pragma once

#include <map>
#include <string>

// What a station may use as its line's connection: a password never sits in
// the settings file or the environment (a password file or a client
// certificate holds the secret), and a server reached over the network is
// only trusted with its certificate checked against its name.
namespace burnbox::line {

// Keyword -> value of a connection, as libpq resolved it (service file and
// environment included). Empty values are unset.
using ConnectionOptions = std::map<std::string, std::string>;

// Why the connection is refused; empty when it may be used.
std::string refuse_connection(const ConnectionOptions& options);

// A host that libpq reaches without the network: a socket folder ("/run"),
// an abstract socket ("@name"), the default socket (empty), or loopback.
bool is_local_host(const std::string& host);

}  // namespace burnbox::line
