/* To come. */
int talsift_faults_placeholder;
