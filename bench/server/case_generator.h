// Deterministic synthetic register data for the server benchmarks: cases
// with the field mix of real ones (names, SNILS, dates, references).
#pragma once

#include <cstdint>
#include <string>

namespace kantira::bench {

class CaseGenerator {
public:
    explicit CaseGenerator(std::uint32_t seed = 2018) : m_state(seed) {}

    // One case as a JSON object of every field (no ID), created in `year`.
    std::string caseJson(int year, int moCount);
    // A batch body adding `count` cases, committing every `perTransaction`.
    std::string caseBatch(int count, int perTransaction, int year, int moCount);

private:
    std::uint32_t next();
    template <std::size_t N>
    const char* pick(const char* const (&items)[N]) { return items[next() % N]; }
    std::string date(int year);

    std::uint32_t m_state;
};

} // namespace kantira::bench
