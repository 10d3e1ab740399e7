// The bytes of the network file CMake names, included by the assembler as they
// are, so that the program needs no file at run time. Compiled without
// link-time optimisation (CMakeLists.txt): the symbols live in top-level asm.
#include "eval/network_builtin.h"

#ifndef BRIM_NET_FILE
#error "BRIM_NET_FILE names the network file to build in (CMakeLists.txt sets it)"
#endif

asm(".section .rodata\n"
    ".balign 64\n"
    ".globl brim_builtin_network\n"
    ".hidden brim_builtin_network\n"
    "brim_builtin_network:\n"
    ".incbin \"" BRIM_NET_FILE
    "\"\n"
    ".globl brim_builtin_network_end\n"
    ".hidden brim_builtin_network_end\n"
    "brim_builtin_network_end:\n"
    ".previous\n");

extern "C" const std::uint8_t brim_builtin_network[];
extern "C" const std::uint8_t brim_builtin_network_end[];

builtin_network builtin_network_bytes() {
  return {brim_builtin_network, static_cast<std::size_t>(brim_builtin_network_end - brim_builtin_network),
          BRIM_NET_NAME};
}
