#!/usr/bin/env bash
# Makes the H.264 test streams and ffmpeg's own decodes of them into the directory given.
set -euo pipefail
out=$1
mkdir -p "$out"
cd "$out"
ff() { ffmpeg -hide_banner -loglevel error -nostdin -y "$@"; }

encode() { # name size frames source x264-params [extra ffmpeg args...]
    local name=$1 size=$2 frames=$3 source=$4 params=$5
    shift 5
    ff -f lavfi -i "$source=size=$size:rate=25" -frames:v "$frames" "$@" -c:v libx264 -preset veryfast \
        -pix_fmt yuv420p -x264-params "$params" -f h264 "$name.h264"
}

encode p1080 1920x1080 8 testsrc2 "keyint=50"
encode p720 1280x720 12 testsrc2 "keyint=50"
encode tff 720x576 10 testsrc2 "interlaced=1:tff=1:keyint=50" -flags +ildct+ilme -vf setfield=tff
encode bff 720x576 4 testsrc2 "interlaced=1:bff=1:keyint=50" -flags +ildct+ilme -vf setfield=bff
encode sar 720x576 8 smptebars "keyint=50" -vf setsar=64/45
encode slices 640x480 10 smptebars "slices=4:keyint=50"
# Access units of 1.2 to 1.5 MB in four slices of about 300 kB each: temporal noise keeps x264 from saving much.
encode bigau 1920x1080 6 testsrc2 "slices=4:keyint=50:bframes=0" -qp 22 -vf noise=alls=30:allf=t
encode w960 960x544 4 testsrc2 "keyint=50"
encode w944 944x528 4 testsrc2 "keyint=50"
# A size change: the second stream's sequence sets come at every IDR (every 5 pictures).
encode part_a 1280x720 6 testsrc2 "keyint=50"
encode part_b 640x360 10 testsrc2 "keyint=5:min-keyint=5:scenecut=0"
cat part_a.h264 part_b.h264 > change.h264
# Sequence sets at every IDR (every 10 pictures), for target changes between initialisations.
encode gop10 640x480 50 testsrc2 "keyint=10:min-keyint=10:scenecut=0"
# Widths over a whole period of 16 and more, each about 16:9, a few pictures each; one with frame crops on the
# left (not aligned) and on the right.
for w in $(seq 288 2 318) 1366; do
    encode "w$w" "${w}x$(( (w * 9 / 16 + 1) / 2 * 2 ))" 4 testsrc2 "keyint=50:bframes=0"
done
encode crop_lr 320x176 4 testsrc2 "keyint=50:bframes=0" -bsf:v h264_metadata=crop_left=6:crop_right=8
# Full range (yuvj420p out of libavcodec), at a width whose RGB32 rows end in columns libswscale leaves out.
ff -f lavfi -i testsrc2=size=318x180:rate=25 -frames:v 24 -c:v libx264 -preset veryfast -pix_fmt yuvj420p \
    -f h264 full_range.h264
# 4:2:2, which the decoder does not take.
ff -f lavfi -i testsrc2=size=320x240:rate=25 -frames:v 3 -c:v libx264 -preset veryfast -pix_fmt yuv422p -f h264 c422.h264

for name in p1080 p720 slices; do
    ff -i "$name.h264" -f rawvideo -pix_fmt yuv420p "$name.yuv"
done
touch done
