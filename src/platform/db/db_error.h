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

// A file an earlier version left in write-ahead-log mode that another program (on this PC or
// another) keeps open in that mode: it cannot be switched back to the rollback journal, and is
// not used in that mode.
class SharedFileInWalMode : public DbError
{
public:
    using DbError::DbError;
};

} // namespace db
