// Entry point of the layer link checks: links one layer's every object with
// the layers below it; an undefined reference is a call up the layers.
int main() { return 0; }
