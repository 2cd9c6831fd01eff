#pragma once
#include <stdexcept>
#include <string>

namespace db {

// Raised by the database layer; what() carries the engine's message.
class DbError : public std::runtime_error
{
public:
    explicit DbError(const std::string &msg) : std::runtime_error(msg) {}
};

// A file on a network file system found in write-ahead-log mode while another connection (of
// this or another program, on this PC or another) has it open: it cannot be switched back to a
// rollback journal, and is not used in that mode there.
class SharedFileInWalMode : public DbError
{
public:
    using DbError::DbError;
};

} // namespace db
