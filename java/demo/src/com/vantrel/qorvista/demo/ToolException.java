package com.vantrel.qorvista.demo;

/** A failure the tool reports as one line, with its exit status. */
final class ToolException extends Exception {
    private static final long serialVersionUID = 1L;

    static final int FAILED = 1;
    static final int USAGE = 2;

    final int status;

    ToolException(int status, String message) {
        super(message);
        this.status = status;
    }
}
