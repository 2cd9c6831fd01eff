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

} // namespace db
