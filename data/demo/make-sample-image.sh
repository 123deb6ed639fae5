#!/usr/bin/env bash
# Makes a sample firmware image for the demo and the end-to-end tests: an
# image with the 0x89 0x26 header, which fits cameras of every family. Its
# header table points at a USB device descriptor with the given ids and at
# five string slots (iManufacturer, iProduct, iSerialNumber and two more),
# followed by spare bytes into which longer strings may grow.
# Usage: make-sample-image.sh OUT VID PID BCD MANUFACTURER PRODUCT SERIAL [SIZE]
#   VID, PID, BCD as four hexadecimal digits; strings of printable ASCII.
set -euo pipefail
if [ $# -lt 7 ]; then
  echo "usage: $0 OUT VID PID BCD MANUFACTURER PRODUCT SERIAL [SIZE]" >&2
  exit 2
fi
out=$1 vid=$2 pid=$3 bcd=$4
strings=("$5" "$6" "$7" "Four" "Five")
size=${8:-16384}

table=$((0x40))           # G: the header table
device_slot=$((0xE0))     # right after the table's 80 entries
first_string_entry=21     # entry 21 (G + 42) and on: the string slots
end_entry=78              # G + 156: the end of the header's data
tail_bytes=24
spare_bytes=32

# Body: a repeating text, so the image is not blank anywhere.
head -c "$size" < <(yes "burnbox sample firmware ") > "$out"

# put OFFSET BYTE...: writes hexadecimal bytes at OFFSET.
put() {
  local at=$1
  shift
  local hex=""
  for b in "$@"; do hex+="\\x$b"; done
  printf "$hex" | dd of="$out" bs=1 seek="$at" conv=notrunc status=none
}
be16() { put "$1" "$(printf %02x $(($2 >> 8)))" "$(printf %02x $(($2 & 0xFF)))"; }
le16_bytes() { printf "%02x %02x" $((0x$1 & 0xFF)) $((0x$1 >> 8)); }
entry() { be16 $((table + 2 * $1)) "$2"; }

# The header table region and the slots start zeroed.
head -c $((size < 0x1000 ? size : 0x1000)) /dev/zero | dd of="$out" bs=1 conv=notrunc status=none
put 0 89 26
be16 4 "$table"
be16 $((table - 4)) $((0x2026))  # type number

# shellcheck disable=SC2046
put "$device_slot" 00 12 12 01 00 02 ef 02 01 40 $(le16_bytes "$vid") $(le16_bytes "$pid") $(le16_bytes "$bcd") 01 02 03 01
entry 13 "$device_slot"

at=$((device_slot + 20))
for i in "${!strings[@]}"; do
  text=${strings[$i]}
  length=$((2 * ${#text} + 2))
  bytes=(00 "$(printf %02x $length)" "$(printf %02x $length)" 03)
  for ((c = 0; c < ${#text}; c++)); do
    bytes+=("$(printf %02x "'${text:$c:1}")" 00)
  done
  put "$at" "${bytes[@]}"
  entry $((first_string_entry + i)) "$at"
  at=$((at + length + 2))
done
entry $((first_string_entry + ${#strings[@]})) "$at"

# Later entries point into a tail that moves with the strings.
tail_at=$at
for ((i = 0; i < tail_bytes; i++)); do put $((tail_at + i)) "$(printf %02x $((0xA0 + i)))"; done
for ((e = first_string_entry + ${#strings[@]} + 1; e < end_entry; e++)); do
  entry "$e" $((tail_at + e % tail_bytes))
done
at=$((at + tail_bytes))
for ((i = 0; i < spare_bytes; i++)); do put $((at + i)) ff; done
at=$((at + spare_bytes))
entry "$end_entry" "$at"
