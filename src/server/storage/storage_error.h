// What went wrong in storage, in the register's own terms: the kind, which
// the router alone turns into an HTTP status, and the text the client is
// sent as the answer's errorText.
#pragma once

#include "common/result.h"

#include <string>
#include <utility>

namespace kantira::server {

enum class StorageErrorKind {
    Malformed,   // the request cannot be carried out as written
    OverLimit,   // a limit stopped it: its time or the size of its answer
    Refused,     // the account may not do this, or a statement failed
    ReadRefused, // a list read a table the account may not read
    NotFound,    // no such row
    Cancelled,   // the client went away or the server stops
    Aborted,     // a batch stopped by a refused row; chunks before it stay
    Internal,    // the server could not do it (memory)
};

struct StorageError {
    StorageErrorKind kind = StorageErrorKind::Internal;
    std::string text;
};

template <class T>
using StorageResult = Result<T, StorageError>;

inline Unexpected<StorageError> storageFailure(StorageErrorKind kind, std::string text)
{
    return Unexpected<StorageError>{StorageError{kind, std::move(text)}};
}

} // namespace kantira::server
