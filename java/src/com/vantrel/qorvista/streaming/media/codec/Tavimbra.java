package com.vantrel.qorvista.streaming.media.codec;

/**
 * Java face of the native media decoder library {@code libTavimbra.so}.
 *
 * <p>Video (H.264, MPEG-2, MPEG-4 part 2) and audio (AAC, AC-3, MPEG-1 audio layers I to III) decoders are
 * opened by codec identifier and a caller-chosen instance id; the returned handle is then passed to the
 * decode, fill and query natives. Call {@link #initClass()} before the first open; it may be called from any
 * thread, and more than once (the registry lock is made by the first call only, every call reads
 * {@link #logNativePerformance} again).
 *
 * <p>Calling sequence for one video picture: {@code decodeVideoData} returns 1 when a picture is ready; then
 * {@code fillVideoBuffer} copies it into an int array of {@code getDecodedVideoWidth() * getDecodedVideoHeight()}
 * ints (pixels 0x00RRGGBB, black bars included) and releases it. Audio: {@code decodeAudioData} with exactly
 * one frame, then {@code fillAudioBuffer} with the interleaved signed 16-bit PCM of that frame.
 *
 * <p>Handles are plain addresses: never use one after its close, and never use one decoder from two threads
 * at once. A handle is no longer valid after an open that used its instance id again (of the same kind, video
 * or audio): that open destroys the decoder the handle points to.
 *
 * <h2>Integration point</h2>
 * Every native log line arrives in {@link #trace(String, int)} with a level ({@link #LOG_DEBUG} to
 * {@link #LOG_ERROR}) and is passed to the {@link LineSink} set with {@link #setLineSink(LineSink)} (by default
 * lines at warning level and above go to standard error). The native decoders ask the four
 * {@code traceLog*Enabled()} switches once, when they are opened; set them with
 * {@link #setLevelEnabled(int, boolean)} before opening. Set {@link #logNativePerformance} before
 * {@link #initClass()}.
 *
 * <p>The library is loaded from the path in the system property {@code tavimbra.library} when it is set,
 * else by name from {@code java.library.path}. To see the lines the library sends while it loads, name a
 * {@link LineSink} class with a public no-argument constructor in the system property
 * {@code tavimbra.lineSink}: it is installed before the library is loaded.
 */
public final class Tavimbra {

    /** Receives every native log line. */
    @FunctionalInterface
    public interface LineSink {
        void line(String message, int level);
    }

    public static final int LOG_DEBUG = 1;
    public static final int LOG_INFO = 2;
    public static final int LOG_WARN = 3;
    public static final int LOG_ERROR = 4;

    /** Output formats of {@link #decodeVideoData}. */
    public static final int FORMAT_RGB32 = 0;
    public static final int FORMAT_YUV420 = 1;

    /** Codec identifiers: video. */
    public static final String CODEC_H264 = "49AD5275-DA0E-4684-8D8D-81EBE75BABFF";
    public static final String CODEC_MPEG4 = "7CE9522C-5B3D-48e9-99D6-6C99DBA784ED";
    public static final String CODEC_MPEG2 = "48060C24-3681-40c5-9450-DE0BE8AD0F98";
    /** Codec identifiers: audio. */
    public static final String CODEC_AAC = "1C3C9FD0-3039-41b1-AA5E-0D6C5CAE78CD";
    public static final String CODEC_MPEG_AUDIO = "5321840C-859E-4941-A852-ADF893CC1DBF";
    public static final String CODEC_AC3 = "1A8A1D6E-6C73-4fea-B645-411B9ADDC70A";

    /** Read by {@link #initClass()}: decoders opened afterwards get their performance switch set. */
    public static boolean logNativePerformance = false;

    private static final LineSink DEFAULT_SINK = (message, level) -> {
        if (level >= LOG_WARN) {
            System.err.println(message);
        }
    };
    private static volatile LineSink lineSink = DEFAULT_SINK;
    private static final boolean[] levelEnabled = {false, false, true, true, true};

    static {
        String sinkClass = System.getProperty("tavimbra.lineSink");
        if (sinkClass != null && !sinkClass.isEmpty()) {
            try {
                lineSink = (LineSink) Class.forName(sinkClass).getDeclaredConstructor().newInstance();
            } catch (ReflectiveOperationException | ClassCastException e) {
                throw new ExceptionInInitializerError(e);
            }
        }
        String path = System.getProperty("tavimbra.library");
        if (path != null && !path.isEmpty()) {
            System.load(path);
        } else {
            System.loadLibrary("Tavimbra");
        }
    }

    private Tavimbra() {
    }

    /** Sets where native log lines go; null restores the default. */
    public static void setLineSink(LineSink sink) {
        lineSink = sink != null ? sink : DEFAULT_SINK;
    }

    /** Sets the switch that decoders opened from now on read for one level. */
    public static synchronized void setLevelEnabled(int level, boolean enabled) {
        if (level < LOG_DEBUG || level > LOG_ERROR) {
            throw new IllegalArgumentException("level " + level);
        }
        levelEnabled[level] = enabled;
    }

    private static synchronized boolean isLevelEnabled(int level) {
        return levelEnabled[level];
    }

    /** Called by the native library for every log line. */
    public static void trace(String message, int level) {
        lineSink.line(message, level);
    }

    public static boolean traceLogDebugEnabled() {
        return isLevelEnabled(LOG_DEBUG);
    }

    public static boolean traceLogInfoEnabled() {
        return isLevelEnabled(LOG_INFO);
    }

    public static boolean traceLogWarnEnabled() {
        return isLevelEnabled(LOG_WARN);
    }

    public static boolean traceLogErrorEnabled() {
        return isLevelEnabled(LOG_ERROR);
    }

    public static native boolean initClass();

    public static native long openVideoDecoder(byte[] codecId, int instanceId);

    public static native boolean closeVideoDecoder(long handle, int instanceId);

    public static native int decodeVideoData(long handle, byte[] data, int size, int outputFormat, int targetWidth,
            int targetHeight);

    public static native int fillVideoBuffer(long handle, int[] buffer, long bufferSize);

    public static native int fillVideoByteBuffer(long handle, byte[] buffer, long bufferSize);

    public static native int getEncodedVideoWidth(long handle);

    public static native int getEncodedVideoHeight(long handle);

    public static native int getEncodedVideoInterlacingType(long handle);

    public static native int getDecodedVideoWidth(long handle);

    public static native int getDecodedVideoHeight(long handle);

    public static native int getDecodeVideoTimeAvg(long handle);

    public static native long openAudioDecoder(byte[] codecId, int instanceId);

    public static native boolean closeAudioDecoder(long handle, int instanceId);

    public static native int decodeAudioData(long handle, byte[] data, int size);

    public static native int fillAudioBuffer(long handle, byte[] buffer, long bufferSize);

    public static native int getDecodeAudioTimeAvg(long handle);
}
