// Malformed record and batch requests of the kinds a fuzzer sends: bodies
// that are no JSON or the wrong shape, values of the wrong type, numbers out
// of range, unknown and repeated fields, dates beyond the calendar, batch
// rows and options that make no sense. The server must refuse every one with
// 400 and write nothing.
#pragma once

#include "common/schema.h"

#include <string>
#include <vector>

namespace kantira::test {

struct MalformedRequest {
    std::string kind;   // what is wrong, for failure messages
    std::string method; // POST or PUT
    std::string uri;    // without the leading slash, unsigned
    std::string body;
};

// Every kind applied to a record add, a record update (of ID 1) and batch
// rows of `table`; batch rows follow a well-formed add, so a batch that
// writes before it has read every row is caught by the rows it leaves.
std::vector<MalformedRequest> malformedRequests(const TableDef& table);

} // namespace kantira::test
