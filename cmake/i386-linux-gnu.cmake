# The appliance's own target, 32-bit x86 Linux, built on an x86_64 Debian host with
# its multiarch packages: gcc -m32 (g++-multilib) and the :i386 -dev packages.
#   cmake -S . -B build32 -DCMAKE_TOOLCHAIN_FILE=cmake/i386-linux-gnu.cmake
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(CMAKE_C_COMPILER gcc)
set(CMAKE_CXX_COMPILER g++)
set(CMAKE_C_FLAGS_INIT -m32)
set(CMAKE_CXX_FLAGS_INIT -m32)
set(CMAKE_LIBRARY_ARCHITECTURE i386-linux-gnu)

# pkg-config must see only the i386 .pc files, never the host's.
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/i386-linux-gnu/pkgconfig:/usr/share/pkgconfig)
unset(ENV{PKG_CONFIG_PATH})

# The JNI tests load the i386 library, so they need an i386 JVM; javac and jni.h
# stay the host JDK's (both are the same for every target).
set(Java_JAVA_EXECUTABLE ${CMAKE_CURRENT_LIST_DIR}/i386-java CACHE FILEPATH "i386 JVM for the JNI tests")

# The i386 JVM under qemu cannot list directories whose entries carry 64-bit offsets
# (ext4 and most other disk filesystems), so its tests work on a tmpfs, one root per build.
string(MD5 QV_BUILD_KEY "${CMAKE_BINARY_DIR}")
set(QV_JVM_WORK_ROOT /dev/shm/qv-i386-${QV_BUILD_KEY} CACHE PATH "Root of the JVM tests' work directories")
