#include <QCoreApplication>
#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    std::printf("Ostrel %s\n", OSTREL_VERSION);
    std::printf("This build keeps the clip model; the application window comes later.\n");
    return 0;
}
