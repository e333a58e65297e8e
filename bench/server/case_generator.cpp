/*
 * Produces synthetic case records as JSON from a 32-bit xorshift state, so the same seed repeats
 * the same sequence of draws and of cases. caseJson draws each field from next() in a fixed order
 * and splices the picks from the tables below into one object; caseBatch wraps many such objects
 * into one body behind a per-transaction commit count.
 */
#include "case_generator.h"

#include "common/date_value.h"
#include "common/packed_time.h"

#include <cstdio>

namespace kantira::bench {
namespace {

constexpr const char* kSurnames[] = {"Иванов", "Петров", "Сидорова", "Кузнецов", "Смирнова",
                                     "Попов", "Васильева", "Соколов", "Михайлова", "Новиков"};
constexpr const char* kNames[] = {"Иван", "Пётр", "Анна", "Мария", "Сергей", "Ольга", "Николай"};
constexpr const char* kPatronymics[] = {"Иванович", "Петровна", "Сергеевич", "Николаевна", "Ёсифович"};
constexpr const char* kStreets[] = {"Ленина", "Мира", "Советская", "Садовая", "Школьная"};
// Written already escaped, since they are pasted into JSON strings as they are; the empty entry
// gives an empty comment.
constexpr const char* kComments[] = {"", "повторный осмотр", "направлен в ООД", "отказ от \\\"обследования\\\""};

} // namespace

std::uint32_t CaseGenerator::next()
{
    // Xorshift with shifts 13, 17 and 5; a zero state stays zero for good, so the seed must be
    // non-zero.
    m_state ^= m_state << 13;
    m_state ^= m_state >> 17;
    m_state ^= m_state << 5;
    return m_state;
}

std::string CaseGenerator::date(int year)
{
    // About one date in four is left empty; a filled date uses three draws instead of one, so
    // later fields shift with it.
    if (next() % 4 == 0)
        return "";
    char buf[16];
    // Days only go up to 28, so the date is valid in every month.
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", year, int(next() % 12) + 1, int(next() % 28) + 1);
    return buf;
}

std::string CaseGenerator::caseJson(int year, int moCount)
{
    const CalendarTime created{year, int(next() % 12) + 1, int(next() % 28) + 1,
                               int(next() % 24), int(next() % 60), int(next() % 60)};
    // Created and Modified get the same packed value.
    const std::uint64_t packed = packTime(created);
    char snils[20];
    std::snprintf(snils, sizeof snils, "%03u-%03u-%03u %02u", next() % 1000, next() % 1000,
                  next() % 1000, next() % 100);
    char dr[16];
    // Birth years run from 1930 to 2009.
    std::snprintf(dr, sizeof dr, "%04d-%02d-%02d", 1930 + int(next() % 80), int(next() % 12) + 1,
                  int(next() % 28) + 1);
    // MO lies in 1..moCount and is reused below as MOCreator; moCount must be positive or the
    // modulo divides by zero.
    const int mo = 1 + int(next() % std::uint32_t(moCount));
    std::string j = "{\"Created\":" + std::to_string(packed) + ",\"Modified\":" + std::to_string(packed);
    j += ",\"SS\":\"" + std::string(snils) + "\",\"Polis\":\"" + std::to_string(next()) + "\"";
    j += std::string(",\"Fam\":\"") + pick(kSurnames) + "\",\"Im\":\"" + pick(kNames) + "\",\"Ot\":\"" +
         pick(kPatronymics) + "\",\"Sex\":\"" + (next() % 2 ? "М" : "Ж") + "\"";
    j += ",\"Dr\":\"" + std::string(dr) + "\",\"Region\":\"Центральный р-н\",\"Locality\":\"г. Энск\"";
    j += std::string(",\"Street\":\"") + pick(kStreets) + "\",\"House\":\"" + std::to_string(next() % 120) +
         "\",\"Flat\":\"" + std::to_string(next() % 300) + "\"";
    j += ",\"MO\":" + std::to_string(mo) + ",\"DateMO\":\"" + date(year) + "\",\"VrachMO\":" +
         std::to_string(next() % 300) + ",\"DSPred\":" + std::to_string(next() % 1000);
    j += ",\"Podtv\":" + std::to_string(next() % 5) + ",\"ObslRG\":\"" + date(year) + "\",\"ObslUzi\":\"" +
         date(year) + "\",\"ObslFGDS\":\"\",\"ObslKalon\":\"\",\"ObslFLG\":\"" + date(year) + "\"";
    j += std::string(",\"CommentMO\":\"") + pick(kComments) + "\",\"DateXEB\":\"" + date(year) +
         "\",\"VrachXEB\":0,\"DSOkon\":0,\"Naprav\":" + std::to_string(next() % 6);
    j += ",\"Stad\":\"T1N0M0\",\"CommentXEB\":\"\",\"MOCreator\":" + std::to_string(mo) +
         ",\"DateXEBOkon\":\"\",\"LechHar\":" + std::to_string(next() % 4) + ",\"LechMesto\":0";
    j += ",\"LechMetod\":" + std::to_string(next() % 7) + ",\"Rekomend\":\"\",\"DateLSLastNazn\":\"" +
         date(year) + "\",\"DateLSLastVipis\":\"" + date(year) + "\",\"Status\":" +
         std::to_string(next() % 3) + "}";
    return j;
}

std::string CaseGenerator::caseBatch(int count, int perTransaction, int year, int moCount)
{
    // The marker string and the commit interval come first, then each case as a "POST" followed by
    // its object: for count 2, ["automaticTransactionPerRow",N,"POST",{...},"POST",{...}].
    std::string body = "{\"Recs\":[\"automaticTransactionPerRow\"," + std::to_string(perTransaction);
    // About 700 bytes per case, an estimate so the string rarely regrows while it is built; count
    // 0 gives only the header and "]}".
    body.reserve(std::size_t(count) * 700);
    for (int i = 0; i < count; ++i) {
        body += ",\"POST\",";
        body += caseJson(year, moCount);
    }
    body += "]}";
    return body;
}

} // namespace kantira::bench
