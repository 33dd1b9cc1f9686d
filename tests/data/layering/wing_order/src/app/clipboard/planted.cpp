// A feature folder left beside the wings instead of in one of them.
int stray() { return 0; }
