#!/usr/bin/env bash
# Regenerates the object-stream corpus beside this script with the JDK (Debian's
# openjdk-17-jdk-headless): every NAME.ser with its description NAME.json, and small.world.
# The streams are committed; builds and CI never need the JDK.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
classes="$(mktemp -d)"
trap 'rm -rf "$classes"' EXIT
javac -d "$classes" $(find "$here/java" -name '*.java')
java -cp "$classes" gen.Gen "$here"
