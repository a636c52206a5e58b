#!/usr/bin/env bash
# Writes small seed inputs for the fuzz targets into <dir>/<target>/, made with ffmpeg from
# synthetic sources and from the reference streams (default: the tree's tests/data). Each decoder
# seed starts with the harness's three choice bytes (format, target size, chunking), then the stream.
set -euo pipefail
out=$1
testdata=${2:-$(dirname "$0")/../data}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
ff() { ffmpeg -nostdin -hide_banner -loglevel error -y "$@"; }

video=(-f lavfi -i testsrc2=size=64x48:rate=25 -frames:v 6)
audio=(-f lavfi -i sine=frequency=440:sample_rate=48000 -t 0.2)
ff "${video[@]}" -c:v libx264 -g 3 -bf 1 -f h264 "$tmp/h264"
# The H.264 decoder takes 4-byte start codes only; x264 writes 3-byte ones inside an access unit.
perl -0777 -pe 's/(?<!\x00)\x00\x00\x01/\x00\x00\x00\x01/g' "$tmp/h264" > "$tmp/h264-long"
ff "${video[@]}" -c:v mpeg2video -g 3 -bf 1 -f mpeg2video "$tmp/mpeg2"
ff "${video[@]}" -c:v mpeg4 -g 3 -bf 1 -f m4v "$tmp/mpeg4"
# Header variants: MPEG-1, interlaced with either field first, quantiser matrices, a 16:9 display.
ff "${video[@]}" -c:v mpeg1video -f mpeg1video "$tmp/mpeg1"
ff "${video[@]}" -c:v mpeg2video -flags +ildct+ilme -top 0 -aspect 16:9 -f mpeg2video "$tmp/mpeg2-bff"
ff "${video[@]}" -c:v mpeg4 -flags +ildct+ilme -top 1 -mpeg_quant 1 -aspect 16:9 -f m4v "$tmp/mpeg4-tff"
ff "${audio[@]}" -c:a aac -f adts "$tmp/aac"
ff "${audio[@]}" -c:a ac3 -f ac3 "$tmp/ac3"
ff "${audio[@]}" -c:a mp2 -f mp2 "$tmp/mp2"
ff "${audio[@]}" -c:a libmp3lame -f mp3 "$tmp/mp3"

seed() { # target name, choice bytes (octal escapes), stream file
  mkdir -p "$out/$1"
  { printf "$3"; cat "$4"; } > "$out/$1/$2"
}
seed fuzz_h264 rgb-4096 '\0\1\10' "$tmp/h264-long"
seed fuzz_h264 yuv-7 '\1\2\6' "$tmp/h264-long"
seed fuzz_mpeg2 units '\0\1\0' "$tmp/mpeg2"
seed fuzz_mpeg4 units '\1\3\0' "$tmp/mpeg4"
seed fuzz_mpeg2 interlaced '\0\4\0' "$tmp/mpeg2-bff"
seed fuzz_mpeg4 interlaced '\1\0\0' "$tmp/mpeg4-tff"
seed fuzz_aac frames '\0' "$tmp/aac"
seed fuzz_ac3 frames '\0' "$tmp/ac3"
seed fuzz_mpeg_audio layer2 '\0' "$tmp/mp2"
seed fuzz_mpeg_audio layer3 '\0' "$tmp/mp3"
seed fuzz_mpeg_audio layer1 '\0' "$testdata/mpeg-audio/l1-fl4.bit"
# Placement: a 1-wide target (no picture, a display 0 wide) then no target, filling after each; a
# letterbox then a pillarbox. Operations: 0 load (format, then target, stream size and aspect, each a
# byte picking a common size or 255 and 4 bytes), 1 fill ints and 2 fill bytes (array length and
# stated size choices).
mkdir -p "$out/fuzz_placement"
perl -e 'print pack("C8 CCVC C8 CCVC CCVC", 0,0,1,12,10,8,1,1, 1,1,0,0, 0,0,0,0,10,8,1,1, 1,1,0,0, 2,1,0,0)' \
  > "$out/fuzz_placement/zero-wide-display"
perl -e 'print pack("C4 CV C3 CCVC C8 CCVC", 0,0,11,9, 255,1280, 11,1,1, 1,1,0,0, 0,0,8,6,10,8,1,1, 1,2,7,1)' \
  > "$out/fuzz_placement/bars"
# Conversion: choice byte (format, range mark, blend, RGB32), interpolation, crop, source width - 1 and
# height - 1, target width / 4 - 1 and height / 4 - 1 modulo 2048 and 4096 (0: the source's own size),
# then noise. A blended 720x576 picture to 4x3000 RGB32, linear; 720x576 to 8x8 YUV420, nearest; 1920x1080
# 4:2:2 to 12x1000 RGB32, bicubic.
mkdir -p "$out/fuzz_conversion"
perl -e 'print pack("C3 v4", 0x30, 1, 0, 719, 575, 2048, 749), "noise"' > "$out/fuzz_conversion/sd-linear-4x3000"
perl -e 'print pack("C3 v4", 0x00, 0, 1, 719, 575, 1, 1), "noise"' > "$out/fuzz_conversion/sd-yuv-8x8"
perl -e 'print pack("C3 v4", 0x21, 2, 2, 1919, 1079, 2, 249), "noise"' > "$out/fuzz_conversion/hd422-bicubic-12x1000"
mkdir -p "$out/fuzz_audio_headers"
head -c 64 "$tmp/ac3" > "$out/fuzz_audio_headers/ac3"
head -c 64 "$tmp/mp3" > "$out/fuzz_audio_headers/mp3"
# Parser targets take the bare streams (the H.264 one behind its room byte); the MPEG header parsers
# only need the first picture's headers.
mkdir -p "$out/fuzz_h264_headers" "$out/fuzz_mpeg2_headers" "$out/fuzz_mpeg4_headers"
{ printf '\2'; cat "$tmp/h264"; } > "$out/fuzz_h264_headers/h264"
for s in mpeg2 mpeg1 mpeg2-bff; do head -c 1024 "$tmp/$s" > "$out/fuzz_mpeg2_headers/$s"; done
for s in mpeg4 mpeg4-tff; do head -c 1024 "$tmp/$s" > "$out/fuzz_mpeg4_headers/$s"; done
