#!/usr/bin/env bash
# Exits 0 when this machine's kernel runs 32-bit x86 programs, 1 when it does not. Some kernels have IA-32
# emulation switched off; Wine's 32-bit loader cannot start there, so the Windows tests need a guest.
# The probe is a hand-made 96-byte ELF32 program that ends with status 42 through int 0x80; it needs no
# 32-bit library and cannot hang (bounded by timeout all the same).
set -u
probe="$(mktemp /tmp/plugstall-probe32.XXXXXX)"
trap 'rm -f "$probe"' EXIT

# ELF header (52 bytes): 32-bit, little-endian, executable, i386, entry 0x08048054, one program header at 52.
printf '\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00' > "$probe"
printf '\x02\x00\x03\x00\x01\x00\x00\x00\x54\x80\x04\x08\x34\x00\x00\x00' >> "$probe"
printf '\x00\x00\x00\x00\x00\x00\x00\x00\x34\x00\x20\x00\x01\x00\x00\x00\x00\x00\x00\x00' >> "$probe"
# Program header (32 bytes): the whole file loaded read + execute at 0x08048000.
printf '\x01\x00\x00\x00\x00\x00\x00\x00\x00\x80\x04\x08\x00\x80\x04\x08' >> "$probe"
printf '\x60\x00\x00\x00\x60\x00\x00\x00\x05\x00\x00\x00\x00\x10\x00\x00' >> "$probe"
# Code: mov eax, 1 (exit); mov ebx, 42; int 0x80.
printf '\xb8\x01\x00\x00\x00\xbb\x2a\x00\x00\x00\xcd\x80' >> "$probe"
chmod +x "$probe"

timeout 10 "$probe" 2> /dev/null
[ $? -eq 42 ]
