package com.vantrel.qorvista.demo;

import java.io.IOException;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;

/** The demo: a sample stream of each codec made with ffmpeg, each decoded by the tool into one directory. */
public final class TavimbraDemo {
    private TavimbraDemo() {
    }

    public static void main(String[] args) throws IOException, InterruptedException {
        Path dir = Path.of(args.length > 0 ? args[0] : "out/demo").toAbsolutePath().normalize();
        System.out.println("Making sample streams with ffmpeg in " + dir);
        int failed = 0;
        for (Samples.Sample sample : Samples.make(dir)) {
            List<String> args1 = new ArrayList<>(List.of("-o", dir.toString()));
            if (sample.codec().video) {
                args1.addAll(List.of("-p", "1,last", "--sheet", "12"));
            }
            args1.addAll(sample.toolArgs());
            args1.add(sample.file().toString());
            System.out.println();
            System.out.println("== " + sample.codec().title + ": tavimbra-decode " + String.join(" ", args1));
            if (DecodeTool.run(args1.toArray(new String[0]), System.out, System.err) != 0) {
                failed++;
            }
        }
        System.out.println();
        System.out.println("Pictures (PNG, contact sheets *-sheet.png) and sounds (WAV) are in " + dir);
        if (failed > 0) {
            System.err.println(failed + " of the samples failed to decode");
            System.exit(1);
        }
    }
}
