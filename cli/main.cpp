// orbelix-batch: the headless runner over the core.
int main() { return 0; }
