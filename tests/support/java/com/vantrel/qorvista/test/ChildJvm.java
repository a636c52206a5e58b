package com.vantrel.qorvista.test;

import java.io.File;
import java.lang.management.ManagementFactory;
import java.net.URISyntaxException;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import java.util.stream.Collectors;
import java.util.stream.Stream;

/** Another virtual machine of this one's kind, with the library under test, to watch a program from outside. */
public final class ChildJvm {
    private ChildJvm() {
    }

    /**
     * The command that runs mainClass with the jars of the classes given, headless: this virtual machine's own -X
     * options (such as -Xint, where compiled code cannot run) and the library this one loaded.
     */
    public static List<String> command(Class<?> mainClass, List<Class<?>> classPath, String... args) {
        List<String> command = new ArrayList<>();
        command.add(Path.of(System.getProperty("java.home"), "bin", "java").toString());
        ManagementFactory.getRuntimeMXBean().getInputArguments().stream().filter(a -> a.startsWith("-X"))
                .forEach(command::add);
        command.add("-Djava.awt.headless=true");
        command.add("-Dtavimbra.library=" + System.getProperty("tavimbra.library"));
        command.add("-cp");
        command.add(Stream.concat(Stream.of(mainClass), classPath.stream()).map(ChildJvm::jarOf).distinct()
                .collect(Collectors.joining(File.pathSeparator)));
        command.add(mainClass.getName());
        command.addAll(List.of(args));
        return command;
    }

    private static String jarOf(Class<?> type) {
        try {
            return Path.of(type.getProtectionDomain().getCodeSource().getLocation().toURI()).toString();
        } catch (URISyntaxException e) {
            throw new IllegalStateException(e);
        }
    }
}
