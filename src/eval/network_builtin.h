// The network file built into the program (CMake's BRIM_NET names it).
#pragma once

#include <cstddef>
#include <cstdint>

struct builtin_network {
  const std::uint8_t* data;
  std::size_t size;
  const char* name;  // the file's name, without its directory
};

builtin_network builtin_network_bytes();
