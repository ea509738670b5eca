#!/bin/sh
# Prepares a signed test update: a fresh key pair, the payload program signed as x.exe, and the
# archive x.zip holding it.
#
#   make-test-update.sh SIGN_TOOL PAYLOAD OUT_DIR
set -eu
sign_tool=$1
payload=$2
out=$3

rm -rf "$out"
mkdir -p "$out"
"$sign_tool" keygen "$out/secret.key" "$out/public.key"
cp "$payload" "$out/x.exe"
"$sign_tool" sign "$out/secret.key" "$out/x.exe"
"$sign_tool" verify "$out/public.key" "$out/x.exe" >/dev/null
(cd "$out" && zip -q -X x.zip x.exe)
