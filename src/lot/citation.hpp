#pragma once

#include <string>
#include <string_view>

// Names in messages, as coreutils quotes them for a shell in a UTF-8 locale: as they
// are, unless they hold a control character, C0 or C1 (a line feed would break the one
// line a message is, an escape would drive the terminal), or bytes that are no UTF-8;
// then between single quotes, each run of such bytes as $'...' (a'b<LF>c is written
// 'a'\''b'$'\n''c'), what a shell reads back as the name.
std::string Citer(std::string_view nom);

// A line of a report between double quotes; quoted as a name is when it holds a control
// character.
std::string Entre(std::string_view ligne);
