package com.vantrel.qorvista.demo;

import java.io.IOException;
import java.io.RandomAccessFile;
import java.nio.ByteBuffer;
import java.nio.ByteOrder;
import java.nio.file.Path;

/** A 16-bit PCM WAV file; the sizes in its header are written when it is closed. */
final class WavWriter implements AutoCloseable {
    private static final int HEADER = 44;

    private final RandomAccessFile file;
    private final int sampleRate;
    private final int channels;
    private long dataBytes;

    WavWriter(Path path, int sampleRate, int channels) throws IOException {
        this.sampleRate = sampleRate;
        this.channels = channels;
        file = new RandomAccessFile(path.toFile(), "rw");
        file.setLength(0);
        file.write(header());
    }

    /** Interleaved signed 16-bit little-endian samples, as fillAudioBuffer gives them. */
    void write(byte[] pcm, int n) throws IOException {
        file.write(pcm, 0, n);
        dataBytes += n;
    }

    long dataBytes() {
        return dataBytes;
    }

    private byte[] header() {
        ByteBuffer b = ByteBuffer.allocate(HEADER).order(ByteOrder.LITTLE_ENDIAN);
        b.put(new byte[] {'R', 'I', 'F', 'F'}).putInt((int) (36 + dataBytes)).put(new byte[] {'W', 'A', 'V', 'E'});
        b.put(new byte[] {'f', 'm', 't', ' '}).putInt(16).putShort((short) 1).putShort((short) channels);
        b.putInt(sampleRate).putInt(sampleRate * channels * 2).putShort((short) (channels * 2)).putShort((short) 16);
        b.put(new byte[] {'d', 'a', 't', 'a'}).putInt((int) dataBytes);
        return b.array();
    }

    @Override
    public void close() throws IOException {
        try {
            file.seek(0);
            file.write(header());
        } finally {
            file.close();
        }
    }
}
