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
    vec4 col = colorIn * light(normv);
    gl_FragColor = vec4(col.rgb, 1.0);
}
