#!/usr/bin/env bash
# Builds the demo content library: packs every catalog list with the build's catalog key and
# stores the texts in GBK, as the player expects them.
#   build-library.sh CATALOG_TOOL SOURCE_DIR OUTPUT_DIR
set -euo pipefail
tool=$1 source=$2 output=$3

rm -rf "$output/lmwz"
mkdir -p "$output/lmwz"
for list in "$source"/catalogs/*.txt; do
    name=$(basename "$list" .txt)
    "$tool" pack "$list" "$output/lmwz/$name.ini"
done
for file in "$source"/content/*; do
    name=$(basename "$file")
    case "$name" in
        *.txt) iconv -f UTF-8 -t GBK "$file" > "$output/lmwz/$name" ;;
        *) cp "$file" "$output/lmwz/$name" ;;
    esac
done
