// A program that links nothing but the version record, for reading the record back from its file.
int main() {}
