/*
 * The entry point: hands the whole run and exit status to kevloMain.
 */
#include "app.h"

int main(int argc, char* argv[])
{
    return kevloMain(argc, argv);
}
