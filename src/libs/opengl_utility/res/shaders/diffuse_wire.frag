#version 150 compatibility
uniform vec4 colorIn;
in vec3 norm;
noperspective in vec3 dist;
void main()
{
    float nearD = min(min(dist[0], dist[1]), dist[2]);
    if (nearD < 2.0) {
        gl_FragColor = vec4(colorIn.rgb, 1.0);
        gl_FragDepth = gl_FragCoord.z;
    } else {
        gl_FragColor = vec4(0.0);
        gl_FragDepth = 1.0;
    }
}
