#version 120
uniform vec4 colorIn;
uniform mat3 transMatrix;
varying vec3 norm;
float light(vec3 n)
{
    float l = 0.3 * abs(n.x) + 0.3 * abs(n.y) + 0.3 * abs(n.z) + abs(normalize(transMatrix * n).z);
    return max(l, 0.5);
}
void main()
{
    vec4 base = pow(colorIn * 0.6 + 0.2, vec4(2.2));
    vec4 col = base * light(norm);
    gl_FragColor = vec4(pow(col.rgb, vec3(1.0 / 2.2)), colorIn.a);
}
