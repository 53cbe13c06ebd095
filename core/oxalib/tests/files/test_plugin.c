/* A small loadable library for the dynamic-library tests. */

int oxalib_test_plugin_answer(int x) { return x * 3 + 1; }
