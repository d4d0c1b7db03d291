#pragma once

#include <sys/types.h>

#include <cstddef>
#include <optional>

// Fills `tampon` with up to `taille` bytes of `fd` from `position` (from where it stands
// when `position` is negative: a pipe), fewer only at its end; a read cut by a signal
// goes on. The bytes read, or nothing, errno set, on a read error.
std::optional<std::size_t> Lire(int fd, void* tampon, std::size_t taille, off_t position);
