// The library's enciphered values: a secret is stored as the hexadecimal text
// of its value-cipher output, never in the clear. Inside the database unit.
#pragma once

#include <cstdint>
#include <string>

namespace ovix::sql {
class QueryCipher;
}  // namespace ovix::sql

namespace ovix::mp::db {

// The enciphered hexadecimal text of a value; the empty text stays empty.
std::string EncipherValue(sql::QueryCipher& cipher, const std::string& plain);
// The plain value of stored hexadecimal text; empty without a cipher, for the
// empty text and for anything that is not whole hexadecimal text.
std::string DecipherValue(sql::QueryCipher* cipher, const char* text, std::uint32_t length);

}  // namespace ovix::mp::db
