/* Single holding-register reads through one Modbus master, for the peers
 * comparison: plain libmodbus, or our link library loaded from a path.
 *   peer_read PORT N libmodbus
 *   peer_read PORT N path/to/main.so
 * Prints the seconds the N reads took and how many failed. */
#include <dlfcn.h>
#include <modbus.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

static double now(void) {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (double)ts.tv_sec + (double)ts.tv_nsec / 1e9;
}

int main(int argc, char **argv) {
    if (argc != 4) {
        fprintf(stderr, "usage: peer_read PORT N libmodbus|MAIN_SO\n");
        return 2;
    }
    const int n = atoi(argv[2]);
    int failed = 0;
    uint16_t value[2];
    double start, took;
    if (strcmp(argv[3], "libmodbus") == 0) {
        modbus_t *ctx = modbus_new_rtu(argv[1], 19200, 'N', 8, 1);
        if (!ctx || modbus_set_slave(ctx, 1) != 0 || modbus_connect(ctx) != 0) {
            fprintf(stderr, "libmodbus: cannot open %s\n", argv[1]);
            return 1;
        }
        modbus_set_response_timeout(ctx, 0, 500000);
        start = now();
        for (int i = 0; i < n; ++i)
            if (modbus_read_registers(ctx, 0, 1, value) != 1) ++failed;
        took = now() - start;
        modbus_close(ctx);
        modbus_free(ctx);
    } else {
        void *so = dlopen(argv[3], RTLD_NOW);
        if (!so) {
            fprintf(stderr, "%s\n", dlerror());
            return 1;
        }
        int (*build_server)(int, const char *, int, char, int, int, int, int) =
            (int (*)(int, const char *, int, char, int, int, int, int))dlsym(so, "build_server");
        int (*read_one)(uint16_t *, int) =
            (int (*)(uint16_t *, int))dlsym(so, "read_discrete_output_type");
        if (!build_server || !read_one || build_server(1, argv[1], 19200, 'N', 0, 500000, 0, 20000)) {
            fprintf(stderr, "our library: cannot open %s\n", argv[1]);
            return 1;
        }
        start = now();
        for (int i = 0; i < n; ++i)
            if (read_one(value, 0) != 0) ++failed;
        took = now() - start;
    }
    printf("%.6f %d\n", took, failed);
    return 0;
}
