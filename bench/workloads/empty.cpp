// Workload e's yardstick: a program that does nothing, linked fully statically.
int main() { return 0; }
