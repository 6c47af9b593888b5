#version 120
uniform vec4 colorIn;
uniform mat3 transMatrix;
varying vec3 normv;
float light(vec3 n)
{
    float l = 0.3 * abs(n.x) + 0.3 * abs(n.y) + 0.3 * abs(n.z) + abs(normalize(transMatrix * n).z);
    return max(l, 0.5);
}
void main()
{
    vec4 col = vec4((colorIn * light(normv)).rgb, 1.0);
    float sx = mod(floor(gl_FragCoord.x), 2.0);
    float sy = mod(floor(gl_FragCoord.y), 2.0);
    if (sx > 0.001 && sy > 0.001)
        col = vec4(0.0, 0.0, 1.0, 1.0);
    gl_FragColor = col;
}
