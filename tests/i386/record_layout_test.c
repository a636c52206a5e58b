/* The control record as a C host built for the same target lays it out: every field at the
 * offset the appliance's 32-bit hosts use (and the x86_64 equivalent), and the library writing
 * its defaults exactly there. */
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "mousecontrol.h"

/* One entry per checked member: its name as the FIELD macro spells it, the offset this compiler
   actually gives it, and the offsets the i386 and x86_64 hosts expect. */
struct Field {
    const char *name;
    size_t offset;
    size_t on32; /* i386 */
    size_t on64; /* x86_64 */
};

/* The member designator is stringized, so a nested member gets the key "mouseState.x", which is
   the same text intAt and the defaults table look up. */
#define FIELD(name, on32, on64) {#name, offsetof(MouseControlBlock, name), on32, on64}

/* The gaps between entries give the room the unlisted bytes take: on i386, cond covers 20 up to 68
   and mutex 68 up to 92. On x86_64, thread takes 8 bytes, so every later field moves. */
static const struct Field fields[] = {
    FIELD(thread, 0, 0),
    FIELD(exitRequest, 4, 8),
    FIELD(mouseState.x, 8, 12),
    FIELD(mouseState.y, 12, 16),
    FIELD(mouseState.state, 16, 20),
    FIELD(cond, 20, 24),
    FIELD(mutex, 68, 72),
    FIELD(reserved1, 92, 112),
    FIELD(reserved2, 96, 116),
    FIELD(displayNumber, 100, 120),
    FIELD(screenNumber, 104, 124),
    FIELD(enabled, 108, 128),
    FIELD(primaryButton, 112, 132),
    FIELD(secondaryButton, 116, 136),
    FIELD(width, 120, 140),
    FIELD(height, 124, 144),
    FIELD(xOffset, 128, 148),
    FIELD(yOffset, 132, 152),
    FIELD(waiting, 136, 156),
};

#if defined(__i386__)
/* Picks the column for the build target. Any other target stops the build, so nothing is compared
   against a table that was never written for it. */
#define TARGET_OFFSET(f) ((f).on32)
static const size_t recordSize = 140;
#elif defined(__x86_64__)
#define TARGET_OFFSET(f) ((f).on64)
static const size_t recordSize = 160;
#else
#error "no record layout known for this target"
#endif

/* Counts failed expectations instead of stopping, so one run prints every mismatch; main's exit
   status is 0 only if this stays zero. */
static int failures;

static void expect(int ok, const char *what, const char *name, long want, long got)
{
    if (!ok) {
        printf("FAILED: %s of %s: expected %ld, got %ld\n", what, name, want, got);
        ++failures;
    }
}

/* Reads 32 bits at the offset the target's hosts use, not at the compiled offsetof, so a misplaced
   field also shows as a wrong value; memcpy avoids an unaligned or type-punned load. A name
   missing from fields aborts. */
static int32_t intAt(const unsigned char *record, const char *name)
{
    for (size_t i = 0; i < sizeof fields / sizeof fields[0]; ++i) {
        if (strcmp(fields[i].name, name) == 0) {
            int32_t value;
            memcpy(&value, record + TARGET_OFFSET(fields[i]), sizeof value);
            return value;
        }
    }
    abort();
}

int main(void)
{
    for (size_t i = 0; i < sizeof fields / sizeof fields[0]; ++i)
        expect(fields[i].offset == TARGET_OFFSET(fields[i]), "offset", fields[i].name,
               (long)TARGET_OFFSET(fields[i]), (long)fields[i].offset);
    expect(sizeof(MouseControlBlock) == recordSize, "size", "MouseControlBlock", (long)recordSize,
           (long)sizeof(MouseControlBlock));
    /* x, y and state sit 4 bytes apart (8, 12, 16), so the struct is expected to hold exactly
       those three with no padding. */
    expect(sizeof(MouseState) == 12, "size", "MouseState", 12, (long)sizeof(MouseState));

    /* The library's defaults land where this host reads them; what it must not touch keeps
     * the fill. Nothing reaches X: enabled stays 0 and no report is given. */
    MouseControlBlock *block = malloc(sizeof *block);
    if (block == NULL)
        return 2;
    /* Every byte init leaves alone keeps the 0xA5 pattern, which is why reserved2 is expected to
       read 0xA5A5A5A5 afterwards. */
    memset(block, 0xA5, sizeof *block);
    const unsigned char *raw = (const unsigned char *)block;
    const int rc = mouseControlThread_init(block);
    expect(rc == 0, "result", "mouseControlThread_init", 0, rc);
    const struct {
        const char *name;
        int32_t value;
    } defaults[] = {
        {"exitRequest", 0},   {"mouseState.x", 0},    {"mouseState.y", 0}, {"mouseState.state", 0},
        {"reserved1", 0},     {"reserved2", (int32_t)0xA5A5A5A5},         {"displayNumber", 0},
        {"screenNumber", 0},  {"enabled", 0},         {"primaryButton", 1}, {"secondaryButton", 3},
        {"width", 0},         {"height", 0},          {"xOffset", 0},      {"yOffset", 0},
    };
    /* intAt runs a second time only to report the value that was actually found. */
    for (size_t i = 0; i < sizeof defaults / sizeof defaults[0]; ++i)
        expect(intAt(raw, defaults[i].name) == defaults[i].value, "value after init", defaults[i].name,
               defaults[i].value, intAt(raw, defaults[i].name));
    /* The block was allocated here, so it is destroyed through the library first and only then
       freed by the test. */
    mouseControlThread_destroy(block);
    free(block);

    printf("%s\n", failures == 0 ? "record layout as the target's C hosts compile it" : "record layout differs");
    return failures == 0 ? 0 : 1;
}
