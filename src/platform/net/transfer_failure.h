#pragma once
// What a failed transfer (mail, file transfer) met, so that a caller can say it in its own words.

namespace net {

enum class TransferFailure
{
    None,
    HostNotFound, // the name does not resolve
    Unreachable,  // nothing accepts a connection at host:port
    TimedOut,     // no connection or no reply in time
    LoginDenied,  // user name or password refused
    NoLogin,      // a user is set but the server offers no login
    Refused,      // the server refused a command, a folder, a file or a recipient
    LocalFile,    // a local file cannot be read
    Other,
};

} // namespace net
